#pragma once
// The one way lower layers raise a message box. The program installs a sink
// that shows the box on the GUI thread without blocking the caller; tests
// install a recorder. With no sink the message is only logged.
#include <functional>
#include <string>

namespace platform {

using MessageSink = std::function<void(const std::string& text, const std::string& caption)>;

// Thread-safe; an empty sink removes the current one.
void setMessageSink(MessageSink sink);
void showMessage(const std::string& text, const std::string& caption = "Message");

}  // namespace platform
