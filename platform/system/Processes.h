// The processes of the machine as /proc shows them through the system view, and which of them
// hold a given file open: what doctor reports for a dongle and what a program says when another
// one holds the dongle it wants.
#pragma once

#include <string>
#include <vector>

#include "platform/system/SystemView.h"

struct ProcessInfo {
    int pid = 0;
    std::string command;                 // /proc/<pid>/comm
    std::vector<std::string> openFiles;  // where its descriptors point
};

// A process that holds one of the files asked about, with the first of them it holds.
struct FileHolder {
    int pid = 0;
    std::string command;
    std::string file;
};

// Every process this user may look into, but this one; their open files only when asked for.
std::vector<ProcessInfo> Processes(const ISystemView& system, bool withOpenFiles);

// The processes that hold one of files open, in the order of processes.
std::vector<FileHolder> FileHolders(const std::vector<ProcessInfo>& processes,
                                    const std::vector<std::string>& files);
