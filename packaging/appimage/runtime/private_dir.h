#pragma once

// A new directory only this user may enter, in TMPDIR (or /tmp), named by
// prefix, the start of name and random characters. NULL with errno set on
// failure; the caller frees the path.
char* make_private_dir(const char* prefix, const char* name);

// Removes the directory with everything under it, never following links or
// crossing into another file system. 0, or -1 with errno set.
int remove_tree(const char* path);
