#pragma once
// Native message dialogs, free-standing (no parent window), with the
// toolkit's stock button labels.

#include <expected>
#include <string>

namespace nelv::platform {

enum class DialogKind { information, error };
enum class DialogButtons { ok, yes_no };

struct MessageDialog {
  std::string title;
  std::string message;
  DialogKind kind = DialogKind::information;
  DialogButtons buttons = DialogButtons::ok;
};

// Shows the dialog on the GUI thread and waits, on the calling thread, until
// the user closes it. True when the affirmative button (OK, Yes) was pressed.
// Must not be called on the GUI thread, which never waits.
std::expected<bool, std::string> ask(const MessageDialog& dialog);

}  // namespace nelv::platform
