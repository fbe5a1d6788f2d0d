/*
 * Implements the serial device component over a TComm32 engine and a TCommPackage layer. The
 * constructor builds the engine, the package layer and the frame settings in that order and routes
 * their callbacks into the component; the destructor silences the notify window before tearing
 * them down in reverse. Engine and package notifications go either straight to the user's handlers
 * or, with SyncEvents, through Post, which hands a task to the owner's delivery function. Data
 * calls pick the package layer or the engine by UsePackage. Line setters close the port before
 * writing the engine's DCB, and package setters clamp longs to the unsigned values the layer
 * takes.
 */
#include "serial/qzcommdevice.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <stdexcept>

namespace HalvikComm32 {

namespace {

// Bits per second indexed by the TBaudRate value: br110 is index 0 and br256000 index 14, so the
// order must match the enumeration.
constexpr std::array<std::uint32_t, 15> kBaudBits = {
    110,   300,   600,   1200,  2400,   4800,   9600,   14400,
    19200, 38400, 56000, 57600, 115200, 128000, 256000,
};

// Clamps before the narrowing cast, so 300 becomes 255 and -5 becomes 0 instead of wrapping (300
// would otherwise wrap to 44).
std::uint8_t limitToByte(long n)
{
    return static_cast<std::uint8_t>(std::clamp(n, 0L, 255L));
}

// Saturates to the int32 range before narrowing; where long is itself 32 bits the clamp changes
// nothing.
std::int32_t limitToInt32(long n)
{
    return static_cast<std::int32_t>(
        std::clamp(n, static_cast<long>(INT32_MIN), static_cast<long>(INT32_MAX)));
}

// Negative sizes and intervals become 0 for the unsigned package interface.
unsigned long nonNegative(long n)
{
    return n < 0 ? 0UL : static_cast<unsigned long>(n);
}

// Unsigned values above LONG_MAX saturate instead of turning negative.
long toLong(unsigned long n)
{
    return n > static_cast<unsigned long>(LONG_MAX) ? LONG_MAX : static_cast<long>(n);
}

} // namespace

std::uint32_t BaudRateBits(TBaudRate rate)
{
    const auto index = static_cast<std::size_t>(rate);
    // A value outside the enumeration, e.g. static_cast<TBaudRate>(20), gets 115200.
    return index < kBaudBits.size() ? kBaudBits[index] : 115200;
}

TBaudRate BaudRateFromBits(std::uint32_t bitsPerSecond)
{
    // The table position is the enumerator: 9600 is found at index 6, giving br9600; an unlisted
    // rate such as 250000 gives br115200.
    const auto* found = std::find(kBaudBits.begin(), kBaudBits.end(), bitsPerSecond);
    if (found == kBaudBits.end())
        return TBaudRate::br115200;
    return static_cast<TBaudRate>(found - kBaudBits.begin());
}

// --- construction ---------------------------------------------------------

TQzCustomCommDevice::TQzCustomCommDevice(TDeliverFunction deliver)
{
    // Checked first, so the throw happens before anything is allocated.
    if (!deliver)
        throw std::invalid_argument("a serial device component needs a delivery function");
    // Shared, so tasks still queued keep the window and its mutex valid after the component is
    // gone; owner is a plain back-pointer, followed only while alive is true.
    NotifyWindow = std::make_shared<TNotifyWindow>();
    NotifyWindow->deliver = std::move(deliver);
    NotifyWindow->owner = this;

    Comm = std::make_unique<TComm32>();
    // These callbacks capture this; the destructor clears them before closing the engine, so the
    // close raises nothing into a half-destroyed component.
    Comm->OnCommNotify = [this](TObject* sender, int notifyType) { _EvComm(sender, notifyType); };
    Comm->AfterOpen = [this](TObject* sender) { EvAfterOpen(sender); };
    Comm->BeforeClose = [this](TObject* sender) { EvBeforeClose(sender); };
    // The package layer is built on the engine, and the frame settings on the package layer; the
    // destructor releases them in the opposite order.
    Package = std::make_unique<TCommPackage>(Comm.get());
    Package->OnPackage = [this](TObject* sender, int notifyType) {
        _EvPackage(sender, notifyType);
    };
    FrameSettings = std::make_unique<TQzCommFrameSettings>(Package.get());
}

TQzCustomCommDevice::~TQzCustomCommDevice()
{
    {
        // From here on nothing reaches this component: deliveries still on
        // their way find the window dead.
        std::lock_guard lock(NotifyWindow->mutex);
        // Set under the same mutex that Post checks, so a post racing with destruction has either
        // finished handing over its task or sees the window dead.
        NotifyWindow->alive = false;
    }
    // Handlers are detached and the package layer deactivated before the engine closes, so
    // notifications from the close reach nobody.
    Package->OnPackage = nullptr;
    Package->fSetActive(false);
    Comm->OnCommNotify = nullptr;
    Comm->AfterOpen = nullptr;
    Comm->BeforeClose = nullptr;
    // A destructor must not throw, so an EComm32Error from Close is swallowed here.
    try {
        Comm->Close();
    } catch (const EComm32Error&) {
        // The port is closed all the same.
    }
    // Frame settings hold a pointer to Package, and Package one to Comm, hence this reset order.
    FrameSettings.reset();
    Package.reset();
    Comm.reset();
}

// --- notification paths ---------------------------------------------------

void TQzCustomCommDevice::Post(std::uint32_t message, TObject* sender, int NotifyType)
{
    // The raising objects are deleted only by the destructor, on the owner's
    // thread, after the window is dead; a delivery that finds it alive runs
    // on that same thread, so the component and the sender live through it.
    // The engine's threads, the only ones that post, are stopped before the
    // destructor returns, so the delivery function is not called after it.
    const std::shared_ptr<TNotifyWindow> window = NotifyWindow;
    {
        // The early check avoids queuing tasks once destruction has begun.
        std::lock_guard lock(window->mutex);
        if (!window->alive)
            return;
    }
    // The task captures the shared_ptr by value, keeping the window alive until the task has run,
    // even after the component is gone.
    window->deliver([window, notification = TNotifyMessage{message, sender, NotifyType}] {
        {
            // Rechecked on the owner's thread because destruction may begin between posting and
            // running. The lock is released before the call, so a handler that destroys the
            // component can take the mutex in the destructor without deadlocking.
            std::lock_guard aliveLock(window->mutex);
            if (!window->alive)
                return;
        }
        window->owner->_EvNotifyProc(notification);
    });
}

void TQzCustomCommDevice::_EvComm(TObject* sender, int NotifyType)
{
    // SyncEvents, true by default, defers handlers to the owner's thread; false calls them on
    // whichever thread raised the notification.
    if (SyncEvents)
        Post(WM_COMMNOTIFY, sender, NotifyType);
    else
        EvCommNotify(sender, NotifyType);
}

void TQzCustomCommDevice::_EvPackage(TObject* sender, int NotifyType)
{
    if (SyncEvents)
        Post(WM_PACKAGENOTIFY, sender, NotifyType);
    else
        EvPackageNotify(sender, NotifyType);
}

// Messages with any other number are ignored.
void TQzCustomCommDevice::_EvNotifyProc(const TNotifyMessage& message)
{
    if (message.message == WM_COMMNOTIFY)
        EvCommNotify(message.sender, message.notifyType);
    else if (message.message == WM_PACKAGENOTIFY)
        EvPackageNotify(message.sender, message.notifyType);
}

void TQzCustomCommDevice::EvCommNotify(TObject*, int NotifyType)
{
    OnCommNotify(this, NotifyType);
}

void TQzCustomCommDevice::EvPackageNotify(TObject*, int NotifyType)
{
    OnPackage(this, NotifyType);
}

void TQzCustomCommDevice::EvAfterOpen(TObject*)
{
    AfterOpen(this);
}

void TQzCustomCommDevice::EvBeforeClose(TObject*)
{
    BeforeClose(this);
}

// --- data -----------------------------------------------------------------

long TQzCustomCommDevice::Read(void* buf, long n)
{
    // The package interface takes an unsigned length, so a negative n returns 0 there; the engine
    // path gets n unchanged.
    if (UsePackage)
        return n < 0 ? 0 : Package->ReadPackage(buf, static_cast<unsigned long>(n));
    return Comm->Read(buf, n);
}

long TQzCustomCommDevice::Write(const void* buf, long n)
{
    if (UsePackage)
        return n < 0 ? 0 : Package->WritePackage(buf, static_cast<unsigned long>(n));
    return Comm->Write(buf, n);
}

long TQzCustomCommDevice::Command(const char* s)
{
    return Comm->Command(s);
}

bool TQzCustomCommDevice::ReadPackage(void* buf)
{
    // Passes a length of 0 and maps any nonzero result to true.
    return Package->ReadPackage(buf, 0) != 0;
}

bool TQzCustomCommDevice::WritePackage(const void* buf)
{
    return Package->WritePackage(buf, 0) != 0;
}

long TQzCustomCommDevice::ReadPackage(void* buf, unsigned long n)
{
    return Package->ReadPackage(buf, n);
}

long TQzCustomCommDevice::WritePackage(const void* buf, unsigned long n)
{
    return Package->WritePackage(buf, n);
}

void TQzCustomCommDevice::PurgeRead(bool abort)
{
    // Package purges take no abort flag, so abort matters only without UsePackage.
    if (UsePackage)
        Package->PurgeRead();
    else
        Comm->PurgeRead(abort);
}

void TQzCustomCommDevice::PurgeWrite(bool abort)
{
    if (UsePackage)
        Package->PurgeWrite();
    else
        Comm->PurgeWrite(abort);
}

namespace {

// A function-local static holds one registration shared by all components and is initialised on
// first use.
TQzCustomCommDevice::TSettingsDialogFunction& settingsDialogFunction()
{
    static TQzCustomCommDevice::TSettingsDialogFunction dialog;
    return dialog;
}

} // namespace

bool TQzCustomCommDevice::SettingsDialog(TSettingsDialogOwner owner, bool openAfterOk)
{
    const TSettingsDialogFunction& dialog = settingsDialogFunction();
    // With no registered dialog the result is false, as for a dialog left without OK.
    return dialog ? dialog(*this, owner, openAfterOk) : false;
}

void TQzCustomCommDevice::SetSettingsDialogFunction(TSettingsDialogFunction dialog)
{
    settingsDialogFunction() = std::move(dialog);
}

long TQzCustomCommDevice::ResetModem()
{
    return Comm->ResetModem();
}

long TQzCustomCommDevice::InitModem()
{
    return Comm->InitModem();
}

bool TQzCustomCommDevice::EscapeCommFunction(unsigned long f)
{
    return Comm->EscapeCommFunction(f);
}

// --- Active ---------------------------------------------------------------

bool TQzCustomCommDevice::fGetActive() const
{
    // With UsePackage, both the engine and the package layer must be active for the component to
    // count as active.
    if (!UsePackage)
        return Comm->Active;
    return Comm->Active && Package->fGetActive();
}

void TQzCustomCommDevice::fSetActive(bool value)
{
    // The engine is opened or closed only when its state differs, and the package layer follows
    // with UsePackage. For example, value true with UsePackage false opens the port and switches
    // off an active package layer.
    const bool want = UsePackage && value;
    if (value != Comm->Active) {
        if (value)
            Comm->Open();
        else
            Comm->Close();
    }
    if (want != Package->fGetActive())
        Package->fSetActive(want);
}

void TQzCustomCommDevice::ClosePort()
{
    Comm->Close();
}

void TQzCustomCommDevice::fSetUsePackage(bool value)
{
    // Reads the combined state before changing the flag, then reapplies it. For example, if the
    // port is active without the package layer and the flag turns true, fSetActive(true) now
    // starts the package layer.
    const bool wasActive = fGetActive();
    UsePackage = value;
    fSetActive(wasActive);
}

// --- line settings --------------------------------------------------------

int TQzCustomCommDevice::fGetPort() const
{
    return Comm->PortNo;
}

void TQzCustomCommDevice::fSetPort(int n)
{
    // Closing first means the new number takes effect on the next open; PortName is kept in step
    // with PortNo.
    ClosePort();
    Comm->PortNo = n;
    Comm->PortName = TComm32::FormatPortName(n);
}

TBaudRate TQzCustomCommDevice::fGetBaud() const
{
    return BaudRateFromBits(Comm->DCB.BaudRate);
}

void TQzCustomCommDevice::fSetBaud(TBaudRate rate)
{
    ClosePort();
    Comm->DCB.BaudRate = BaudRateBits(rate);
}

TParity TQzCustomCommDevice::fGetParity() const
{
    const std::uint8_t parity = Comm->DCB.Parity;
    // A raw DCB value beyond SPACEPARITY reads as no parity.
    return parity <= SPACEPARITY ? static_cast<TParity>(parity) : TParity::ptNoParity;
}

void TQzCustomCommDevice::fSetParity(TParity parity)
{
    ClosePort();
    const auto value = static_cast<std::uint8_t>(parity);
    // The enumerators follow the order of the DCB codes NOPARITY..SPACEPARITY, so the cast is the
    // mapping; anything larger is stored as NOPARITY.
    Comm->DCB.Parity = value <= SPACEPARITY ? value : NOPARITY;
}

int TQzCustomCommDevice::fGetByteSize() const
{
    return Comm->DCB.ByteSize;
}

void TQzCustomCommDevice::fSetByteSize(int n)
{
    ClosePort();
    Comm->DCB.ByteSize = limitToByte(n);
}

TStopBits TQzCustomCommDevice::fGetStopBits() const
{
    const std::uint8_t stopBits = Comm->DCB.StopBits;
    // As for parity: codes beyond TWOSTOPBITS read as one stop bit.
    return stopBits <= TWOSTOPBITS ? static_cast<TStopBits>(stopBits) : TStopBits::sbOneStopBit;
}

void TQzCustomCommDevice::fSetStopBits(TStopBits stopBits)
{
    ClosePort();
    const auto value = static_cast<std::uint8_t>(stopBits);
    Comm->DCB.StopBits = value <= TWOSTOPBITS ? value : ONESTOPBIT;
}

TFlowControl TQzCustomCommDevice::fGetFlCtrl() const
{
    // Engine codes 3, 4 and 6 map back; any other code, 5 included, reads as fcNone.
    switch (Comm->fGetFCtrl()) {
    case 3: return TFlowControl::fcRtsCts;
    case 4: return TFlowControl::fcXonXoff;
    case 6: return TFlowControl::fcRtsCtsXonXoff;
    default: return TFlowControl::fcNone;
    }
}

void TQzCustomCommDevice::fSetFlCtrl(TFlowControl flow)
{
    // Each enumerator maps to an engine code; a value outside the enumeration keeps 0.
    TComm32::TFlowControl value = 0;
    switch (flow) {
    case TFlowControl::fcNone: value = 0; break;
    case TFlowControl::fcRtsCts: value = 3; break;
    case TFlowControl::fcXonXoff: value = 4; break;
    case TFlowControl::fcTranXonXoff: value = 5; break;
    case TFlowControl::fcRtsCtsXonXoff: value = 6; break;
    }
    Comm->fSetFCtrl(value);
}

int TQzCustomCommDevice::fGetAutAns() const
{
    return Comm->AutoAnswer;
}

void TQzCustomCommDevice::fSetAutAns(int n)
{
    // Clamped to a byte, so 1000 becomes 255; the port stays open.
    Comm->AutoAnswer = limitToByte(n);
}

void TQzCustomCommDevice::fSetSyncEvents(bool value)
{
    SyncEvents = value;
}

long TQzCustomCommDevice::fGetInBufSize() const
{
    // Queue sizes go straight to the engine's queues, without closing the port.
    return Comm->InQueue->fGetBufSize();
}

void TQzCustomCommDevice::fSetInBufSize(long n)
{
    Comm->InQueue->fSetBufSize(n);
}

long TQzCustomCommDevice::fGetOutBufSize() const
{
    return Comm->OutQueue->fGetBufSize();
}

void TQzCustomCommDevice::fSetOutBufSize(long n)
{
    Comm->OutQueue->fSetBufSize(n);
}

long TQzCustomCommDevice::fGetHwInSize() const
{
    return Comm->HwInSize;
}

void TQzCustomCommDevice::fSetHwInSize(long n)
{
    ClosePort();
    // Closes the port and saturates the value to the int32 range, e.g. LONG_MAX becomes INT32_MAX.
    Comm->HwInSize = limitToInt32(n);
}

long TQzCustomCommDevice::fGetHwOutSize() const
{
    return Comm->HwOutSize;
}

void TQzCustomCommDevice::fSetHwOutSize(long n)
{
    ClosePort();
    Comm->HwOutSize = limitToInt32(n);
}

// --- package settings -----------------------------------------------------

long TQzCustomCommDevice::fGetQSize() const
{
    // The package layer's unsigned value, saturated to LONG_MAX.
    return toLong(Package->fGetQSize());
}

void TQzCustomCommDevice::fSetQSize(long n)
{
    Package->fSetQSize(nonNegative(n));
}

long TQzCustomCommDevice::fGetPkgSz() const
{
    return toLong(Package->fGetPkgSz());
}

void TQzCustomCommDevice::fSetPkgSz(long n)
{
    Package->fSetPkgSz(nonNegative(n));
}

TCommPackageType TQzCustomCommDevice::fGetPkgType() const
{
    return Package->fGetPkgType();
}

void TQzCustomCommDevice::fSetPkgType(TCommPackageType type)
{
    Package->fSetPkgType(type);
}

long TQzCustomCommDevice::fGetPkgInterval() const
{
    return toLong(Package->fGetPkgInterval());
}

void TQzCustomCommDevice::fSetPkgInterval(long ms)
{
    Package->fSetPkgInterval(nonNegative(ms));
}

TFrameLengthRule TQzCustomCommDevice::fGetFrameLengthRule() const
{
    return Package->fGetFrameLengthRule();
}

void TQzCustomCommDevice::fSetFrameLengthRule(const TFrameLengthRule& rule)
{
    Package->fSetFrameLengthRule(rule);
}

long TQzCustomCommDevice::fGetMinTurnaround() const
{
    return toLong(Package->fGetMinTurnaround());
}

void TQzCustomCommDevice::fSetMinTurnaround(long ms)
{
    Package->fSetMinTurnaround(nonNegative(ms));
}

void TQzCustomCommDevice::fSetFrameSettings(const TQzCommFrameSettings& settings)
{
    // Copies the head, tail and control bytes through the package layer; the double-mark flag is
    // left as it was.
    Package->fSetFrameHead(settings.fGetFrameHead());
    Package->fSetFrameTail(settings.fGetFrameTail());
    Package->fSetFrameCtrl(settings.fGetFrameCtrl());
}

// --- line state -----------------------------------------------------------

int TQzCustomCommDevice::fGetHandle() const
{
    return Comm->Handle;
}

TCommQueue* TQzCustomCommDevice::fGetInQueue() const
{
    return Comm->InQueue.get();
}

TCommQueue* TQzCustomCommDevice::fGetOutQueue() const
{
    return Comm->OutQueue.get();
}

bool TQzCustomCommDevice::fGetDisableWrite() const
{
    return Comm->DisableWrite;
}

void TQzCustomCommDevice::fSetDisableWrite(bool value)
{
    Comm->DisableWrite = value;
}

bool TQzCustomCommDevice::fGetDTR() const
{
    return Comm->fGetDTR();
}

void TQzCustomCommDevice::fSetDTR(bool on)
{
    Comm->fSetDTR(on);
}

bool TQzCustomCommDevice::fGetRTS() const
{
    return Comm->fGetRTS();
}

void TQzCustomCommDevice::fSetRTS(bool on)
{
    Comm->fSetRTS(on);
}

bool TQzCustomCommDevice::fGetCTS() const
{
    // Each line flag tests one bit of the engine's ModemStatus.
    return (Comm->ModemStatus & MS_CTS_ON) != 0;
}

bool TQzCustomCommDevice::fGetDSR() const
{
    return (Comm->ModemStatus & MS_DSR_ON) != 0;
}

bool TQzCustomCommDevice::fGetRING() const
{
    return (Comm->ModemStatus & MS_RING_ON) != 0;
}

bool TQzCustomCommDevice::fGetRLSD() const
{
    return (Comm->ModemStatus & MS_RLSD_ON) != 0;
}

std::uint8_t TQzCustomCommDevice::fGetModemStatus() const
{
    // Repacks the MS_* bits into a compact layout: CTS and DSR on with RING and RLSD off gives
    // 0x03.
    std::uint8_t bits = 0;
    if (fGetCTS())
        bits |= 0x01;
    if (fGetDSR())
        bits |= 0x02;
    if (fGetRING())
        bits |= 0x04;
    if (fGetRLSD())
        bits |= 0x08;
    return bits;
}

} // namespace HalvikComm32
