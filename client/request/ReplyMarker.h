// The text under [General] "Dir" that marks a file as the Certification
// Authority's reply. Fixed: the authority writes it into every reply it makes,
// so it cannot change on this side alone.
#pragma once

inline constexpr char kReplyMarker[] = "Assinados";
