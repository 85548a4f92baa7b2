#pragma once
// Texts for dialogs, which may quote whatever a server sent (an error text
// can hold megabytes of a broken reply): laying out such a text stalls the
// GUI thread and makes a window wider than any screen.

#include <cstddef>
#include <string>
#include <string_view>

namespace nelv::platform {

// Characters a dialog shows of a text; a few lines of a normal dialog.
inline constexpr std::size_t kDialogTextMaxChars = 800;

// The text as valid UTF-8 (invalid bytes replaced), cut after `max_chars`
// characters with an ellipsis in place of the rest.
std::string text_for_dialog(std::string_view text, std::size_t max_chars = kDialogTextMaxChars);

}  // namespace nelv::platform
