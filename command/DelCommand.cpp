#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "command/Commands.h"
#include "command/LineInput.h"
#include "dosfs/DosPath.h"
#include "dosfs/FileSpec.h"
#include "dosfs/MoveTemporary.h"

namespace command {

namespace {

enum class Answer { Yes, No, None };

// Asks until the answer is Y or N (either case) followed by Enter; None at the end
// of the input.
Answer confirm(CommandContext& context, pc::BytesView question) {
  LineInput input{context.in, context.out, context.echoInput};
  for (;;) {
    std::fwrite(question.data(), 1, question.size(), context.out);
    std::fflush(context.out);
    std::optional<pc::Bytes> line = input.next();
    if (!line) {
      std::fputc('\n', context.out);
      return Answer::None;
    }
    pc::Bytes& reply = *line;
    while (!reply.empty() && (reply.back() == '\r' || reply.back() == ' ')) reply.pop_back();
    while (!reply.empty() && reply.front() == ' ') reply.erase(0, 1);
    if (reply == "Y" || reply == "y") return Answer::Yes;
    if (reply == "N" || reply == "n") return Answer::No;
  }
}

}  // namespace

int deleteFiles(CommandContext& context, pc::BytesView argument) {
  const auto words = dosexec::splitWords(argument);
  if (words.empty()) {
    complain(context, "DEL needs the name of the files to delete");
    return 1;
  }
  if (words.size() > 1) {
    complain(context, "DEL takes one name, not " + std::to_string(words.size()));
    return 1;
  }
  const dosfs::FileSelection selection = dosfs::selectFiles(context.session, words[0]);
  if (const pc::Bytes problem =
          drivePathProblem(selection.directory, words[0], dosfs::DiskAccess::Writing);
      !problem.empty()) {
    complain(context, problem);
    return 1;
  }
  if (!selection.directory.found()) {
    complain(context, "No such directory for " + words[0]);
    return 1;
  }
  // A whole directory is confirmed first, whether or not it holds any file.
  if (selection.everything) {
    const pc::Bytes where =
        dosfs::dosPathText(selection.directory.drive, selection.directory.names);
    switch (confirm(context, "Delete every file in " + where + " (Y/N)? ")) {
      case Answer::Yes:
        break;
      case Answer::No:
        say(context, "Nothing deleted");
        return 0;
      case Answer::None:
        complain(context, "No answer; nothing deleted");
        return 1;
    }
  }
  // The medium may have been taken out while the question waited.
  if (!context.session.ready(selection.directory.drive)) {
    complain(context,
             dosfs::notReadyMessage(selection.directory.drive, dosfs::DiskAccess::Writing));
    return 1;
  }
  // What moves that died left in this directory goes with its files.
  dosfs::removeStaleMoveTemporaries(selection.directory.hostPath);
  // Nothing to delete is what was asked for: an empty disk stays empty.
  if (selection.names.empty()) {
    say(context, "No file matches " + words[0]);
    return 0;
  }
  int status = 0;
  for (const std::string& name : selection.names) {
    const std::string path = selection.directory.hostPath + "/" + name;
    if (::unlink(path.c_str()) != 0) {
      const int error = errno;
      complain(context,
               "Cannot delete " + name + ": " +
                   (error == EACCES || error == EPERM ? "Access denied" : std::strerror(error)));
      status = 1;
    }
  }
  return status;
}

}  // namespace command
