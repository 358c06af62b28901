// dunelctl config save|apply over a list of profile sections (every area's in dunelctl; tests
// pass sections of their own).
#pragma once

#include <string>
#include <vector>

#include "cli/profile_section.h"

namespace dunel::cli {

class Context;

// Reads the receiver's identity and every section, and writes the profile to `file` (whole or
// not at all). Returns the exit code.
int saveProfile(Context& ctx, const std::vector<ProfileSection>& sections, const std::string& file);

struct ApplyOptions {
    std::string file;
    bool dryRun = false;  // check the file only; the port is not opened
    bool yes = false;     // sections the window guards with its password may be written
    // Only these sections of the file are checked and written (empty: every one present).
    std::vector<std::string> only = {};
};

// The sections named by --only, in their own order (all of them when none is named).
std::vector<ProfileSection> onlySections(std::vector<ProfileSection> sections,
                                         const std::vector<std::string>& only);

// Checks the whole profile first (nothing is sent when anything is wrong), then writes the
// sections present, reads each back and reports what differs (kExitDifferences).
int applyProfile(Context& ctx, const std::vector<ProfileSection>& sections,
                 const ApplyOptions& options);

}  // namespace dunel::cli
