#pragma once

#include "transport/transfer_engine.hpp"

namespace quillet::platform::gtk {

/// The system's proxy settings for one target, through GLib's default proxy resolver: the
/// first proxy it names, or a direct connection. Main thread only; answers on it.
void lookUpProxy(const std::string& url, std::function<void(transport::ProxyChoice)> answer);

}  // namespace quillet::platform::gtk
