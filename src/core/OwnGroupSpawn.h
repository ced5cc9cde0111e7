#pragma once
// Spawn attributes for a child process started in a process group of its
// own with no signal blocked: a terminal's Ctrl+C reaches only the program
// (which cancels), and the child's whole group can be ended at once.

#include <csignal>
#include <spawn.h>

class TOwnGroupSpawn {
public:
    TOwnGroupSpawn()
    {
        posix_spawnattr_init(&FAttributes);
        posix_spawnattr_setflags(&FAttributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
        posix_spawnattr_setpgroup(&FAttributes, 0);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&FAttributes, &none);
    }
    ~TOwnGroupSpawn() { posix_spawnattr_destroy(&FAttributes); }
    TOwnGroupSpawn(const TOwnGroupSpawn&) = delete;
    TOwnGroupSpawn& operator=(const TOwnGroupSpawn&) = delete;

    const posix_spawnattr_t* Attributes() const { return &FAttributes; }

private:
    posix_spawnattr_t FAttributes;
};
