// The processes of the machine as /proc shows them, and a test process that adopts the orphans of what it starts.
#pragma once

#include <QStringList>

#include <sys/types.h>
#include <vector>

struct ProcessEntry {
    pid_t pid = 0;
    char state = '?'; // 'Z' for a zombie that waits for its parent to reap it
    pid_t parent = 0;
    pid_t group = 0;
};

// Every process /proc lists now (Linux; elsewhere empty).
std::vector<ProcessEntry> processTable();
// The live processes (zombies left out) of a process group, as process id texts.
QStringList aliveInGroup(pid_t group);
// The process ids of the children of parent, zombies included.
std::vector<pid_t> childrenOf(pid_t parent);
// True once the process has gone or is a zombie, waiting at most timeoutMs.
bool deadWithin(pid_t pid, int timeoutMs = 10000);
// True once the whole group has gone (zombies aside), waiting at most timeoutMs.
bool groupGoneWithin(pid_t group, int timeoutMs = 10000);

// While it lives, this test process is the reaper of every orphan among its descendants
// (PR_SET_CHILD_SUBREAPER), so that a child a program did not reap shows up here, as a child of the test, instead
// of going to init. Declare it before the processes it watches: its destructor kills and reaps every child the
// test still has.
class Subreaper
{
public:
    Subreaper();
    ~Subreaper();
    Subreaper(const Subreaper&) = delete;
    Subreaper& operator=(const Subreaper&) = delete;

    // The children of this test process other than those given: the orphans it has adopted.
    std::vector<ProcessEntry> adopted(const std::vector<pid_t>& started) const;
};
