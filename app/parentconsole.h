#ifndef TARN57K_PARENTCONSOLE_H
#define TARN57K_PARENTCONSOLE_H

// Where the window's lines on standard output and error go when it was started from a console.
// On Windows the window is a GUI program, which gets no console of its own: this joins the one
// it was started from, if any, for the streams not already sent elsewhere (a pipe, a file). On
// other systems it does nothing: the streams are already the terminal's. One file per system.
// Returns whether standard error now reaches someone: a console, a pipe or a file.
bool useParentConsole();

#endif
