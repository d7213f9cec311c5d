// Compiled programs on disk, so that a program's start-up starts no compiler. An entry is keyed
// by a hash of everything that decides the program: the text, entry point, stage, preamble
// (defines and flags) and the compiler's version; it also records the #include files the
// compile read, by hash, and carries a checksum of itself. An entry that is damaged, of another
// key, or whose included files have changed since is not used.
//
// Entries are looked for in programs/ beside the source file (the build fills it for the
// shipped programs) and in the user's cache, where new compiles are kept: $OSTIN_PROGRAM_CACHE
// when set (set and empty: no user cache), else $XDG_CACHE_HOME/ostin/programs, else
// ~/.cache/ostin/programs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shaderjob.h"

namespace d3dx9 {

std::string ProgramKey(const ShaderJob& job);

// The cache entry's bytes for a compile, and the compile an entry holds when it is sound and
// still true of the job's files (asked for through includes).
std::string EncodeEntry(const ShaderJob& job, const std::string& key, const IncludeLog& includes,
                        const CompileResult& result);
std::optional<CompileResult> DecodeEntry(const std::string& bytes, const ShaderJob& job,
                                         const std::string& key, IncludeLog& includes);

// The folders searched, in order; the last is the user's cache unless there is none.
std::vector<std::filesystem::path> CacheFolders(const ShaderJob& job);
std::optional<std::filesystem::path> UserCacheFolder();

std::optional<CompileResult> FindCompiled(const ShaderJob& job, const std::string& key,
                                          IncludeLog& includes);
// Keeps a program that compiled in the user's cache; a cache that cannot be written is no error.
void KeepCompiled(const ShaderJob& job, const std::string& key, const IncludeLog& includes,
                  const CompileResult& result);

}  // namespace d3dx9
