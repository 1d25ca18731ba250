// Settings of the running kernel that decide what some tests can show.
#pragma once

// Whether fs.protected_symlinks is on (Debian's default): the kernel then follows a link in a sticky
// world-writable folder, such as /tmp, only for the link's owner or where the folder's owner owns the link too.
bool kernelProtectsLinks();

// Why a test of that protection cannot run where it is off, for GTEST_SKIP().
inline constexpr char kLinksUnprotected[] =
    "fs.protected_symlinks is off on this machine: the kernel follows every link for everyone, so a link the "
    "program reads itself cannot be told from one the kernel follows";
