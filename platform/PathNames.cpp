#include "PathNames.h"

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string InFolder(const std::string& folder, const std::string& name)
{
    return folder == "." ? name : JoinPath(folder, name);
}
