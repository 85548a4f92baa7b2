#include "platform/message_dialog.hpp"

#include <gtk/gtk.h>

#include <future>
#include <memory>

#include "platform/logic/dialog_text.hpp"
#include "platform/main_thread.hpp"

namespace nelv::platform {
namespace {

using Answer = std::shared_ptr<std::promise<bool>>;

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  (*answer)->set_value(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The dialog's labels wrap at word ends; a word longer than a line (a quoted
// token, a URL) is broken inside as well, so that no text makes the dialog
// wider than the labels' line.
void wrap_anywhere(GtkWidget* widget, gpointer) {
  if (!GTK_IS_LABEL(widget)) return;
  gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(widget), PANGO_WRAP_WORD_CHAR);
}

void show(const MessageDialog& spec, Answer answer) {
  GtkWidget* dialog = gtk_message_dialog_new(
      nullptr, GTK_DIALOG_MODAL,
      spec.kind == DialogKind::error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO,
      spec.buttons == DialogButtons::yes_no ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
      text_for_dialog(spec.message).c_str());
  gtk_container_foreach(
      GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), wrap_anywhere,
      nullptr);
  gtk_window_set_title(GTK_WINDOW(dialog), text_for_dialog(spec.title).c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(on_response), new Answer(std::move(answer)),
      [](gpointer data, GClosure*) { delete static_cast<Answer*>(data); }, GConnectFlags{});
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace

std::expected<bool, std::string> ask(const MessageDialog& dialog) {
  if (on_gui_thread()) return std::unexpected("a dialog cannot be awaited on the GUI thread");
  auto answer = std::make_shared<std::promise<bool>>();
  auto result = answer->get_future();
  post([dialog, answer] { show(dialog, answer); });
  // The promise is shared with the GUI thread; if the loop goes away without
  // showing the dialog the posted task is dropped and the answer is broken.
  answer.reset();
  try {
    return result.get();
  } catch (const std::future_error&) {
    return std::unexpected("the dialog was never answered");
  }
}

}  // namespace nelv::platform
