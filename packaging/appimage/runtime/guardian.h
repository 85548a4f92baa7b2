#pragma once

// What a guardian does once started. ended_fd becomes readable when the
// process that started it has ended.
typedef void (*guardian_work)(int ended_fd, void* data);

// Starts a guardian: a process of its own session, detached from the
// terminal, that outlives this process's exec of the program it runs, and
// whatever signals the terminal sends, and cleans up after the program when
// it ends. The program keeps this process's ID, signals and exit status, as
// if the user had started it directly. Returns 0 here; -1 with errno set
// when no guardian could be started.
int start_guardian(guardian_work work, void* data);
