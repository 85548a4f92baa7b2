/*
 * Builds the texts, icon kinds and buttons of the update flow's dialogs as plain values; showing
 * them is left to the caller. Error texts are appended as they come, with no punctuation added
 * after them.
 */
#include "update/update_dialogs.hpp"

#include <string>

namespace nelv::update {
namespace {

using platform::DialogButtons;
using platform::DialogKind;

constexpr std::string_view kTitle = "NelvMusic";

}  // namespace

platform::MessageDialog check_failed_dialog(const UpdateError& error) {
  return {std::string(kTitle), "Не удалось проверить обновления: " + error.text(),
          DialogKind::error, DialogButtons::ok};
}

platform::MessageDialog up_to_date_dialog() {
  return {std::string(kTitle), "У вас последняя версия NelvMusic.", DialogKind::information,
          DialogButtons::ok};
}

// The one dialog here with a yes/no answer. Version 1.2.3 reads "Доступна новая версия 1.2.3.
// Установить…", the full stop being added here.
platform::MessageDialog update_offer_dialog(std::string_view version) {
  return {
      "Обновление NelvMusic",
      "Доступна новая версия " + std::string(version) + ". Установить и перезапустить NelvMusic?",
      DialogKind::information, DialogButtons::yes_no};
}

platform::MessageDialog install_failed_dialog(const UpdateError& error) {
  return {std::string(kTitle), "Не удалось установить обновление: " + error.text(),
          DialogKind::error, DialogButtons::ok};
}

// The reason lands mid-text and gets its full stop here, so one that ends in its own would show
// two.
platform::MessageDialog restart_failed_dialog(std::string_view reason) {
  return {std::string(kTitle),
          "Обновление установлено, но не удалось запустить NelvMusic заново: " +
              std::string(reason) + ". NelvMusic продолжает работать.",
          DialogKind::error, DialogButtons::ok};
}

}  // namespace nelv::update
