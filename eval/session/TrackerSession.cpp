/*
 * Gives each session status kind a fixed text; the switch has no default, so a compiler can warn
 * of a kind left out, and values outside the enumeration yield "unknown".
 */
#include "eval/session/TrackerSession.h"

const char* statusName(SessionStatus::Kind kind)
{
    switch (kind) {
    case SessionStatus::Ok: return "ok";
    case SessionStatus::StartFailed: return "start-failed";
    case SessionStatus::Timeout: return "timeout";
    case SessionStatus::Died: return "died";
    case SessionStatus::ProtocolError: return "protocol-error";
    case SessionStatus::ImageError: return "image-error";
    case SessionStatus::ResultsUnreadable: return "results-unreadable";
    case SessionStatus::NoAnchors: return "no-anchors";
    }
    return "unknown";
}
