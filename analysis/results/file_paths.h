// Path helpers for the result files.
#pragma once

#include <string>

// The directory part of path: "." when it has none, "/" for a file in the root.
std::string directory_of(const std::string& path);
// The last component of path.
std::string name_of(const std::string& path);

// Follows symbolic links in the last component until it names something
// that is not a link, or nothing, or lies in /proc (see below); empty when a
// link cannot be read or the chain is too long.
std::string follow_links(const std::string& path);

// True when path lies in /proc, where links to open files (/dev/stdout,
// /dev/fd/N) name a descriptor rather than the file behind it.
bool is_process_link_path(const std::string& path);

// The descriptor that path names when it is one of this process's own open
// descriptors, open for writing: /dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N and the like, links followed. -1 otherwise.
int own_writable_descriptor(const std::string& path);

// "/dev" when path's directory is the device folder or lies on its file
// system, "/proc" when it lies in /proc; null otherwise (/dev/shm, a file
// system of its own, included).
const char* system_folder_of(const std::string& path);

// The directory part made absolute with every link resolved, followed by the
// last component; empty when the directory cannot be resolved.
std::string resolved_location(const std::string& path);
