// The serial library's names as the windows (namespace varnel) use them: the
// device component, its enumerations and handler types, the library's
// exception and the port list, so that window code reads TQzCommDevice as
// the forms name it.
#pragma once

#include "serial/comm32.h"
#include "serial/comm32_error.h"
#include "serial/qzcommdevice.h"
#include "serial/serial_port_info.h"
#include "serial/tcommpkg.h"

namespace varnel {

using HalvikComm32::BaudRateBits;
using HalvikComm32::BaudRateFromBits;
using HalvikComm32::EComm32Error;
using HalvikComm32::TBaudRate;
using HalvikComm32::TCommNotifyType;
using HalvikComm32::TCommPackageType;
using HalvikComm32::TCommSerialPortInfo;
using HalvikComm32::TDeliverFunction;
using HalvikComm32::TFlowControl;
using HalvikComm32::TFrameLengthRule;
using HalvikComm32::TObject;
using HalvikComm32::TOpenFailure;
using HalvikComm32::TParity;
using HalvikComm32::TQzCommDevice;
using HalvikComm32::TQzCommFrameSettings;
using HalvikComm32::TQzCustomCommDevice;
using HalvikComm32::TSettingsDialogOwner;
using HalvikComm32::TStopBits;

} // namespace varnel
