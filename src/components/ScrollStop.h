#pragma once

class QScrollArea;
class QString;

// A scroll area that is a Tab stop of its own: from it the arrow and page keys scroll what no
// control inside brings into view (a reading's texts and counts, results, a list whose buttons
// are off). Such a stop is named for screen readers, as every control is, and shows a ring
// while it has the keyboard focus; the ring's room is always kept, so the content never moves.
namespace scroll_stop {

void make(QScrollArea *area, const QString &spokenName);

} // namespace scroll_stop
