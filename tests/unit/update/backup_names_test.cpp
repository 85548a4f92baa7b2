/*
 * Checks the naming rules for backups: a backup directory's name ends in exactly six letters or
 * digits, and the file beside the AppImage is named with a dot, the AppImage's name, another dot
 * and the backup directory's name. Each table row goes through both predicates, so a name of one
 * form is also shown not to pass as the other.
 */
#include "update/logic/installation/backup_names.hpp"

#include <gtest/gtest.h>

namespace nelv::update {
namespace {

TEST(BackupNames, OnlyTheNamesAReplacementGives) {
  const struct {
    std::string_view name;
    bool backup_dir;
    bool sibling_of_nelv;
  } cases[] = {
      {"nelv-update-backup-a1B2c3", true, false},
      {"nelv-update-backup-a1B2c", false, false},
      {"nelv-update-backup-a1B2c34", false, false},
      {"nelv-update-backup-a1B.c3", false, false},
      {"nelv-update-backup-", false, false},
      {".Nelv.AppImage.nelv-update-backup-a1B2c3", false, true},
      {".Nelv.AppImage.nelv-update-backup-a1B2c3.part", false, false},
      {".Other.AppImage.nelv-update-backup-a1B2c3", false, false},
      {"Nelv.AppImage.nelv-update-backup-a1B2c3", false, false},
      {".Nelv.AppImage.", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_backup_dir_name(c.name), c.backup_dir) << c.name;
    EXPECT_EQ(is_sibling_name(c.name, "Nelv.AppImage"), c.sibling_of_nelv) << c.name;
  }
  EXPECT_EQ(sibling_name("Nelv.AppImage", "nelv-update-backup-a1B2c3"),
            ".Nelv.AppImage.nelv-update-backup-a1B2c3");
  // This has the sibling form for an empty AppImage name, yet an empty name has no siblings.
  EXPECT_FALSE(is_sibling_name("..nelv-update-backup-a1B2c3", ""));
}

}  // namespace
}  // namespace nelv::update
