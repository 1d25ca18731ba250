// ChildJob: binds the encoder's whole process group to the run and kills it when the run ends.
#pragma once

#include <cstdint>

class ChildJob
{
public:
    ChildJob() = default;
    ChildJob(const ChildJob&) = delete;
    ChildJob& operator=(const ChildJob&) = delete;
    // Sends SIGKILL to the process group when one is held, whatever is left of it, then holds nothing.
    ~ChildJob();

    // Holds processId's group when the process leads a group of its own; otherwise holds nothing and
    // returns false.
    bool attach(int64_t processId);

    int64_t pgid = 0; // the process group to kill; 0 (or 1) means nothing to kill
};
