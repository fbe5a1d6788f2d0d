// The serial device component a form places to talk over a port: one engine,
// one package layer on it and the frame settings, with the port's settings as
// properties and the notifications delivered on the owner's thread.
//
// The library knows no window toolkit: the owner gives the component a
// delivery function (TDeliverFunction) that runs a task on the owner's
// thread, and the component posts one task per notification through it. The
// component keeps the order of its notifications and drops those that reach
// the owner's thread after the component's destruction began.
//
// Setters of the line settings (port, baud rate, parity, byte size, stop
// bits, flow control, driver buffer sizes) close the port; set Active again
// to reopen it. They pass on the EComm32Error a close may raise. The queue
// and package size setters raise code 1, changing nothing, when the new
// storage cannot be had.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "serial/comm32.h"
#include "serial/comm_object.h"
#include "serial/tcommpkg.h"

namespace HalvikComm32 {

// Runs a task on the thread that owns a component (in the application, the
// user-interface thread), later, once per call and in the order of the
// calls. Any thread may call it. The application supplies it.
using TDeliverFunction = std::function<void(std::function<void()>)>;

// The window a settings dialog is to belong to, opaque to the library: it
// is handed to the registered dialog, which takes back a pointer of exactly
// the type it was made from (and gets null for any other type, so a wrong
// owner costs the dialog its owner, never a bad cast).
class TSettingsDialogOwner {
public:
    TSettingsDialogOwner() = default;
    TSettingsDialogOwner(std::nullptr_t) {} // NOLINT: implicit, like a null pointer
    template <typename T>
    explicit TSettingsDialogOwner(T* owner)
        : pointer_(const_cast<void*>(static_cast<const void*>(owner)))
        , type_(&typeid(T))
    {}

    template <typename T>
    T* As() const
    {
        return pointer_ != nullptr && *type_ == typeid(T) ? static_cast<T*>(pointer_) : nullptr;
    }

private:
    void* pointer_ = nullptr;
    const std::type_info* type_ = nullptr;
};

enum class TBaudRate : std::uint8_t {
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200,
    br128000,
    br256000,
};

enum class TParity : std::uint8_t {
    ptNoParity,
    ptOddParity,
    ptEvenParity,
    ptMarkParity,
    ptSpaceParity
};

enum class TStopBits : std::uint8_t { sbOneStopBit, sbOne_5_StopBits, sbTwoStopBit };

enum class TFlowControl : std::uint8_t {
    fcNone,
    fcRtsCts,
    fcXonXoff,
    fcTranXonXoff,
    fcRtsCtsXonXoff
};

// Names the forms use for the component's handlers: OnPackage and
// OnCommNotify take (TObject* Sender, TCommNotifyType NotifyType).
using TCommNotifyType = int;

// Bits per second of a rate; 115200 for a value outside the enumeration.
std::uint32_t BaudRateBits(TBaudRate rate);
// The rate for bits per second; br115200 for a number that is none of them.
TBaudRate BaudRateFromBits(std::uint32_t bitsPerSecond);

// The marker bytes of a component's package layer.
class TQzCommFrameSettings {
public:
    explicit TQzCommFrameSettings(TCommPackage* package)
        : Package(package)
    {}

    std::uint8_t fGetFrameHead() const { return Package->fGetFrameHead(); }
    void fSetFrameHead(std::uint8_t value) { Package->fSetFrameHead(value); }
    std::uint8_t fGetFrameTail() const { return Package->fGetFrameTail(); }
    void fSetFrameTail(std::uint8_t value) { Package->fSetFrameTail(value); }
    std::uint8_t fGetFrameCtrl() const { return Package->fGetFrameCtrl(); }
    void fSetFrameCtrl(std::uint8_t value) { Package->fSetFrameCtrl(value); }
    bool fGetDblFrMark() const { return Package->fGetDblFrameMark(); }
    void fSetDblFrMark(bool value) { Package->fSetDblFrameMark(value); }

private:
    TCommPackage* Package;
};

class TQzCustomCommDevice : public TObject {
public:
    // Message numbers of the notify window: engine and package notifications.
    static constexpr std::uint32_t WM_COMMNOTIFY = 0x0400 + 2;
    static constexpr std::uint32_t WM_PACKAGENOTIFY = 0x0400 + 3;

    // deliver runs the notifications on the owner's thread (std::invalid_argument
    // when it is empty).
    explicit TQzCustomCommDevice(TDeliverFunction deliver);
    TQzCustomCommDevice(const TQzCustomCommDevice&) = delete;
    TQzCustomCommDevice& operator=(const TQzCustomCommDevice&) = delete;
    ~TQzCustomCommDevice() override;

    // With UsePackage through the package layer, else straight to the engine.
    virtual long Read(void* buf, long n);
    virtual long Write(const void* buf, long n);
    virtual long Command(const char* s);
    // cptCompatiblePkg: takes / queues a whole record. Other types: ReadPackage
    // only reports that a package is waiting (leaving it queued) and
    // WritePackage is always false.
    virtual bool ReadPackage(void* buf);
    virtual bool WritePackage(const void* buf);
    // Plain data: the oldest package (at most n bytes) / one package to send.
    virtual long ReadPackage(void* buf, unsigned long n);
    virtual long WritePackage(const void* buf, unsigned long n);
    virtual void PurgeRead(bool abort);
    virtual void PurgeWrite(bool abort);
    // The modal settings dialog for this component; with openAfterOk the port
    // is opened after OK even if it was closed. True when closed with OK;
    // false when no dialog is registered.
    virtual bool SettingsDialog(TSettingsDialogOwner owner, bool openAfterOk);
    // The dialog lives with the windows and registers itself here (UI thread).
    using TSettingsDialogFunction = std::function<bool(
        TQzCustomCommDevice& device, TSettingsDialogOwner owner, bool openAfterOk)>;
    static void SetSettingsDialogFunction(TSettingsDialogFunction dialog);

    virtual long ResetModem();
    virtual long InitModem();
    virtual bool EscapeCommFunction(unsigned long f);

    // Call the user's handlers with this component as Sender.
    virtual void EvCommNotify(TObject* sender, int NotifyType);
    virtual void EvPackageNotify(TObject* sender, int NotifyType);
    virtual void EvAfterOpen(TObject* sender);
    virtual void EvBeforeClose(TObject* sender);

    // --- published properties ---
    int fGetPort() const;
    void fSetPort(int n);
    TBaudRate fGetBaud() const;
    void fSetBaud(TBaudRate rate);
    TParity fGetParity() const;
    void fSetParity(TParity parity);
    int fGetByteSize() const;
    void fSetByteSize(int n);
    TStopBits fGetStopBits() const;
    void fSetStopBits(TStopBits stopBits);
    TFlowControl fGetFlCtrl() const;
    void fSetFlCtrl(TFlowControl flow);
    int fGetAutAns() const;
    void fSetAutAns(int n);
    bool fGetSyncEvents() const { return SyncEvents; }
    void fSetSyncEvents(bool value);
    long fGetInBufSize() const;
    void fSetInBufSize(long n);
    long fGetOutBufSize() const;
    void fSetOutBufSize(long n);
    long fGetHwInSize() const;
    void fSetHwInSize(long n);
    long fGetHwOutSize() const;
    void fSetHwOutSize(long n);
    long fGetQSize() const;
    void fSetQSize(long n);
    long fGetPkgSz() const;
    void fSetPkgSz(long n);
    TCommPackageType fGetPkgType() const;
    void fSetPkgType(TCommPackageType type);
    long fGetPkgInterval() const;
    void fSetPkgInterval(long ms);
    // cptFrameLength's frames and its gap before the next transmission
    // (TCommPackage::kDefaultMinTurnaround ms unless set); not published.
    TFrameLengthRule fGetFrameLengthRule() const;
    void fSetFrameLengthRule(const TFrameLengthRule& rule);
    long fGetMinTurnaround() const;
    void fSetMinTurnaround(long ms);
    bool fGetUsePackage() const { return UsePackage; }
    void fSetUsePackage(bool value);
    TQzCommFrameSettings& fGetFrameSettings() const { return *FrameSettings; }
    // Copies the marker bytes (not DoubleFrameMark).
    void fSetFrameSettings(const TQzCommFrameSettings& settings);

    // --- further properties ---
    bool fGetActive() const;
    // Opens or closes the engine; with UsePackage also (de)activates the
    // package layer, which empties its queues. EComm32Error passes out.
    void fSetActive(bool value);
    int fGetHandle() const;
    TCommQueue* fGetInQueue() const;
    TCommQueue* fGetOutQueue() const;
    bool fGetDisableWrite() const;
    void fSetDisableWrite(bool value);
    bool fGetDTR() const;
    void fSetDTR(bool on);
    bool fGetRTS() const;
    void fSetRTS(bool on);
    bool fGetCTS() const;
    bool fGetDSR() const;
    bool fGetRING() const;
    bool fGetRLSD() const;
    // Bit 0 CTS, bit 1 DSR, bit 2 RING, bit 3 RLSD.
    std::uint8_t fGetModemStatus() const;

    TComm32& Engine() const { return *Comm; }
    TCommPackage& PackageLayer() const { return *Package; }

    TCommNotifyEvent OnPackage;
    TCommNotifyEvent OnCommNotify;
    TNotifyEvent AfterOpen;
    TNotifyEvent BeforeClose;

private:
    // One notification on its way to the owner's thread.
    struct TNotifyMessage {
        std::uint32_t message;
        TObject* sender;
        int notifyType;
    };
    // Where notifications go: alive until the component's destruction
    // begins. Posting and the destructor meet under the mutex, so no post is
    // half-way through once the component has begun to go.
    struct TNotifyWindow {
        TDeliverFunction deliver;
        TQzCustomCommDevice* owner = nullptr;
        std::mutex mutex;
        bool alive = true;
    };

    void _EvComm(TObject* sender, int NotifyType);
    void _EvPackage(TObject* sender, int NotifyType);
    void _EvNotifyProc(const TNotifyMessage& message);
    void Post(std::uint32_t message, TObject* sender, int NotifyType);
    void ClosePort();

    std::shared_ptr<TNotifyWindow> NotifyWindow;
    std::unique_ptr<TComm32> Comm;
    std::unique_ptr<TCommPackage> Package;
    std::unique_ptr<TQzCommFrameSettings> FrameSettings;
    bool UsePackage = false;
    std::atomic<bool> SyncEvents{true};
};

class TQzCommDevice : public TQzCustomCommDevice {
public:
    using TQzCustomCommDevice::TQzCustomCommDevice;
};

} // namespace HalvikComm32
