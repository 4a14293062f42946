/*
 * Joins the release name with the git revision, a string literal macro.
 */
#include "platform/version/ProgramVersion.h"

#include "GitRevision.h"

std::string ProgramVersion()
{
    return std::string(ProgramRelease) + " (git " KALVOX_GIT_REVISION ")";
}
