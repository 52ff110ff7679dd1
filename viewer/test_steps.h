// Steps for driving the window in display tests: with the environment
// variable TALLYFOX_VIEWER_STEPS naming a file, the window works through its
// lines one by one, each once the browser has finished loading:
//   quick N | dates FROM TO | generate | summary | section KEY | helplink N |
//   save PATH | save-dialog | preview | options | about | mark NAME | exit
// and, with the mouse as a user moves it:
//   click-section CAPTION | drag-sash PIXELS | calendar start|end [FROM TO] |
//   escape
// (the calendar opened by its icon, and a drag over its days FROM to TO,
// "m/d/yyyy"), and for the test to read: top (scrolls the page to its top),
// record NAME (writes the number of window icons, the widths of the "Exit"
// button and its caption, the window's width, the sash's position, the
// browser's width, the date fields and how far the page is scrolled into
// NAME in the marks folder).
// "mark NAME" writes NAME into the folder TALLYFOX_VIEWER_MARKS and waits
// until NAME.done appears there, so the test can look at the window first
// (and whatever a mouse step did has happened).
#pragma once

namespace tf::viewer {

class MainFrame;

// Starts the steps when the variable is set; otherwise does nothing.
void StartTestSteps(MainFrame& frame);

}  // namespace tf::viewer
