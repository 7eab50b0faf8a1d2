// The run log: see run_log.hpp.  In Python terms:
//
//     def append(folder, entry):
//         try:
//             os.makedirs(folder, mode=0o700, exist_ok=True)   # process::make_folders
//             log = os.path.join(folder, "betikler.log")
//             old = open(log, "rb").read() if exists(log) else b""
//             if len(old) + len(entry) > MAX:            # the oldest runs go first
//                 old = old[first_heading_after(len(old) + len(entry) - MAX):]
//                 write_whole(log, old + entry)          # a new file, renamed into place
//             else:
//                 open(log, "ab").write(entry)
//             return log
//         except OSError:
//             return ""
#include "run_log.hpp"

#include "process.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace z47::run_log {
namespace {

bool read_whole(const std::string& path, std::string& out)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT;  // no log yet: nothing to keep
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

// Where the runs of `old` begin that are kept once its first `from` bytes have to go: at the
// first run heading at or after `from`, or at the end when there is none.
std::size_t first_run_from(const std::string& old, std::size_t from)
{
    const std::string mark = std::string("\n") + heading_mark;
    if (from == 0)
        return 0;
    std::size_t at = old.find(mark, from - 1);
    return at == std::string::npos ? old.size() : at + 1;
}

// The log as `kept` followed by `entry`, written whole beside it and renamed into place, so a
// reader never sees half of it.
bool replace(const std::string& log, std::string_view kept, std::string_view entry)
{
    std::string temporary = log + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = process::write_all(fd, kept) && process::write_all(fd, entry);
    if (close(fd) != 0 || !written || rename(temporary.c_str(), log.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string append(const std::string& folder, const std::string& entry)
{
    if (folder.empty() || folder.front() != '/' || !process::make_folders(folder))
        return "";
    const std::string log = folder + "/" + file_name;
    struct stat info;
    const bool exists = lstat(log.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode))
        return "";  // a link or a folder where the log belongs is not the centre's to write
    const std::size_t size = exists ? static_cast<std::size_t>(info.st_size) : 0;
    if (size + entry.size() <= max_bytes) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return "";
        const bool written = process::write_all(fd, entry);
        return close(fd) == 0 && written ? log : "";
    }
    std::string old;
    if (!read_whole(log, old))
        return "";
    const std::size_t over = old.size() + entry.size() > max_bytes ? old.size() + entry.size() - max_bytes : 0;
    const std::size_t keep_from = over >= old.size() ? old.size() : first_run_from(old, over);
    std::string_view kept(old);
    kept.remove_prefix(keep_from);
    std::string_view added(entry);
    if (added.size() > max_bytes)
        added.remove_prefix(added.size() - max_bytes);
    return replace(log, kept, added) ? log : "";
}

}  // namespace z47::run_log
