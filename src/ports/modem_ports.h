// The modem window's two ports as its two-port dialog drives them. The modem
// window owns the components and their open and close routines and
// implements this; the dialog receives it at construction.
#pragma once

#include "serial/device_names.h"

namespace varnel::ports {

class ModemPorts {
public:
    virtual ~ModemPorts() = default;

    virtual TQzCommDevice& sendPort() = 0;
    virtual TQzCommDevice& receivePort() = 0;
    // The routines of the ports; each refreshes the dialog's lamp and button.
    virtual void OpenSendPort() = 0;
    virtual void CloseSendPort() = 0;
    virtual void OpenReceivePort() = 0;
    virtual void CloseReceivePort() = 0;
    // A port's number changed: the window's port labels follow.
    virtual void showSendPortLabel() = 0;
    virtual void showReceivePortLabel() = 0;
};

} // namespace varnel::ports
