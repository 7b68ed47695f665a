#include "ApeTags/ApeSavePlan.h"

#include "ApeTags/ApeTag.h"
#include "ApeTags/ApeTagLocation.h"

namespace ApeTags {

namespace {

int OldTagRefusal(const TApeSaveFacts& facts) {
    if (!facts.FooterComplete || facts.Footer.Reserved != 0) return apeShortFooter;
    if (facts.Footer.Version != kVersion2 && facts.Footer.Version != kVersion1) return apeBadVersion;
    if ((facts.Footer.Flags & ~kFooterFlagsAllowed) != 0) return apeCorrupt;
    // The old tag is written over from its start, so that start must be
    // proven: a size or count that lies would put the new tag over the audio.
    if (facts.VerifiedStart < 0) return apeCorrupt;
    return apeOk;
}

}  // namespace

TApeSavePlan PlanApeSave(const TApeSaveFacts& facts, std::int64_t tag_size) {
    TApeSavePlan plan;
    const std::int64_t kept_size = (facts.HasId3v1 ? kId3v1Size : 0) + facts.Lyrics3Size;
    if (facts.TagFound) {
        plan.Result = OldTagRefusal(facts);
        if (plan.Result != apeOk) return plan;
        plan.WriteAt = facts.VerifiedStart;
    } else {
        plan.WriteAt = facts.FileSize - kept_size;
    }
    const std::int64_t new_end = plan.WriteAt + tag_size + kept_size;
    if (new_end < facts.FileSize) plan.CutAt = new_end;
    return plan;
}

}  // namespace ApeTags
