#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/CliProcess.h"

namespace clitest {

// As runProcessKilledWhen, for a program connected to the test servers: once it has been killed, its
// sessions on both servers end as they do when its connections close with it.
//
// Windows closes a killed process's sockets with it. Under Wine the wineserver keeps a socket of a
// process ended by TerminateProcess open when a wait on it had completed and not yet been handed to the
// dying thread, and then the server keeps the killed program's session, with the run lock it holds,
// until the test process ends. So under Wine the program's PostgreSQL sessions are marked with an
// application name of their own and its Firebird attachments are known by its process id, and after the
// kill each one the server still has is ended as the server ends one whose client has gone: once it
// waits for the client (PostgreSQL: idle; Firebird: no statement running). A statement still running
// is waited for, as it lands; one waiting on a lock or sleeping is left so, for the test to release or
// end it. Elsewhere this is runProcessKilledWhen itself.
ProcessResult runConnectedProgramKilledWhen(const std::string& program,
                                            const std::vector<std::string>& arguments,
                                            const std::string& directory,
                                            const std::map<std::string, std::string>& environment,
                                            const std::function<bool()>& killWhen);

}  // namespace clitest
