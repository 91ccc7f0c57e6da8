// Temporary files removed when the tool is stopped by SIGINT or SIGTERM.
#ifndef WDN_TOOLS_SIGNALS_H
#define WDN_TOOLS_SIGNALS_H

namespace wdn_tool {

// Installs the SIGINT and SIGTERM handlers of the command: they unlink every temporary file
// registered below and end the process with 128 + the signal number (130, 143).
void install_cleanup_handlers();

// Registers a path the handlers unlink; -1 when the table is full or the path too long (the file
// is then simply not removed on a signal). The table is fixed in size and read by the handler
// without locks, so registering and releasing are safe while a signal arrives on any thread.
int register_temporary(const char* path);
// Forgets a slot once its file is renamed or removed.
void release_temporary(int slot);

} // namespace wdn_tool

#endif
