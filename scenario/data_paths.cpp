// The board's data beside an installed program, or in the build tree.
#include "data_paths.h"

#include <unistd.h>

#include <climits>
#include <sys/stat.h>

namespace scenario {

namespace {

// The installed data folder, share/s3cev40 in the parent of the executable's folder;
// empty when the executable's path cannot be read.
std::string installed_data_dir()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    std::string folder(path, static_cast<std::size_t>(length));
    for (int up = 0; up < 2; ++up) { // the executable's name, then its folder (bin)
        const std::size_t slash = folder.rfind('/');
        if (slash == std::string::npos)
            return {};
        folder.erase(slash);
    }
    return folder + "/share/s3cev40";
}

// `name` in the installed data folder when it exists there, else the build's path.
std::string data_path(const std::string& name, const std::string& built)
{
    static const std::string installed = installed_data_dir();
    struct stat status;
    const std::string beside = installed + "/" + name;
    if (!installed.empty() && ::stat(beside.c_str(), &status) == 0)
        return beside;
    return built;
}

} // namespace

std::string firmware_elf_path()
{
    return data_path("scale.elf", S3CEV40_FIRMWARE_ELF);
}

std::string monitor_elf_path()
{
    return data_path("monitor.elf", S3CEV40_MONITOR_ELF);
}

std::string assets_dir_path()
{
    return data_path("assets", S3CEV40_ASSETS_DIR);
}

} // namespace scenario
