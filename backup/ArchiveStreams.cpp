/*
 * Lists and removes the prefixed temporary files in a folder, and moves archive bytes through two
 * buffered ends. TArchiveInput counts down the bytes from its start position to the stream's end
 * and refuses any read or skip longer than that, so a damaged length fails before it is acted on.
 * TArchiveOutput is begun on a file, a stream or bare counting, buffers writes up to 64 KiB, and
 * then either commits the volume, handing back a file's temporary name, or abandons it; each Begin
 * first abandons what came before.
 */
#include "ArchiveStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "ArchiveFormat.h"
#include "BackupFileOps.h"

namespace {

constexpr std::size_t kBufferSize = 65536;

}  // namespace

std::vector<std::string> NamesWithPrefix(const std::string& folder, std::initializer_list<const char*> prefixes)
{
    std::vector<std::string> names;
    // An empty folder means the current one; a folder that cannot be opened yields no names.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        for (const char* prefix : prefixes) {
            if (std::strncmp(entry->d_name, prefix, std::strlen(prefix)) == 0) {
                names.emplace_back(entry->d_name);
                // The break adds a name once even when it matches more than one prefix.
                break;
            }
        }
    }
    ::closedir(dir);
    return names;
}

void RemoveLeftovers(const std::string& folder, std::initializer_list<const char*> prefixes)
{
    for (const std::string& name : NamesWithPrefix(folder, prefixes)) {
        const std::string path = InFolder(folder, name);
        struct stat info {};
        // lstat does not follow links, so a link or folder under such a name stays.
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(path.c_str());
    }
}

TArchiveInput::TArchiveInput(TStream& stream) : FStream(stream), FBuffer(kBufferSize)
{
    const int64_t position = stream.Position();
    const int64_t size = stream.Size();
    // A negative position, or one at or past the end, leaves nothing to read.
    FLeft = position >= 0 && size > position ? size - position : 0;
}

bool TArchiveInput::Read(void* buffer, std::size_t count)
{
    // Checked before any byte is taken, so a refused read consumes nothing.
    if (static_cast<uint64_t>(count) > static_cast<uint64_t>(FLeft))
        return false;
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        if (FBegin == FEnd) {
            // With the buffer empty and at least a buffer's worth still wanted, the bytes skip the
            // copy: a 100000-byte read goes straight in, a 1000-byte one refills the buffer with
            // up to 65536.
            if (count - done >= FBuffer.size()) {
                // A large read goes straight to the caller.
                const std::size_t n = FStream.Read(out + done, count - done);
                if (n == 0)
                    break;
                done += n;
                continue;
            }
            FBegin = 0;
            FEnd = FStream.Read(FBuffer.data(), FBuffer.size());
            if (FEnd == 0)
                break;
        }
        const std::size_t n = std::min(count - done, FEnd - FBegin);
        std::memcpy(out + done, FBuffer.data() + FBegin, n);
        FBegin += n;
        done += n;
    }
    if (done != count) {
        // The stream is shorter than it said: nothing further can be trusted.
        FLeft = 0;
        return false;
    }
    FLeft -= static_cast<int64_t>(count);
    return true;
}

bool TArchiveInput::ReadInt32(int32_t& value)
{
    unsigned char bytes[4];
    if (!Read(bytes, sizeof bytes))
        return false;
    value = GetInt32(bytes);
    return true;
}

bool TArchiveInput::Skip(int64_t count)
{
    if (count < 0 || count > FLeft)
        return false;
    const int64_t buffered = static_cast<int64_t>(FEnd - FBegin);
    if (count <= buffered) {
        FBegin += static_cast<std::size_t>(count);
    } else {
        FBegin = FEnd = 0;
        // The buffered part is used up first: with 100 bytes buffered, skipping 300 seeks 200
        // forward.
        if (FStream.Seek(count - buffered, TSeekOrigin::soCurrent) < 0) {
            FLeft = 0;
            return false;
        }
    }
    FLeft -= count;
    return true;
}

TArchiveOutput::~TArchiveOutput()
{
    Abandon();
}

void TArchiveOutput::BeginFile(const std::string& path)
{
    // Abandon drops any unfinished volume from an earlier Begin, its temporary file included.
    Abandon();
    // A volume carries the data files and their sealed key files: only
    // their owner may read it, as only the owner may read them.
    const int handle = CreateUniqueFile(FolderOfPath(path), kVolumePrefix, 0600, FTempPath);
    if (handle < 0)
        throw EFCreateError("Cannot create file \"" + path + "\". " + SysErrorMessage(errno));
    FTarget = TTarget::File;
    FHandle = handle;
    FPath = path;
    FPosition = 0;
    FBuffer.clear();
    FBuffer.reserve(kBufferSize);
}

void TArchiveOutput::BeginStream(TStream& stream)
{
    Abandon();
    FTarget = TTarget::Stream;
    FStream = &stream;
    FPosition = 0;
    FBuffer.clear();
    FBuffer.reserve(kBufferSize);
}

void TArchiveOutput::BeginCounting()
{
    Abandon();
    FTarget = TTarget::Counting;
    FPosition = 0;
}

void TArchiveOutput::Write(const void* buffer, std::size_t count)
{
    // The position advances before the target is checked, so a counting run measures exactly what
    // a real one would write.
    FPosition += static_cast<int64_t>(count);
    if (FTarget == TTarget::Counting)
        return;
    if (FTarget == TTarget::None)
        throw EWriteError("Stream write error");
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    // Flushing before a large write keeps the bytes in order on the target.
    if (FBuffer.size() + count > kBufferSize)
        FlushBuffer();
    if (count >= kBufferSize) {
        if (FTarget == TTarget::File ? !WriteAll(FHandle, bytes, count) : FStream->Write(bytes, count) != count)
            throw EWriteError("Cannot write to \"" + FPath + "\". " + SysErrorMessage(errno));
        return;
    }
    FBuffer.insert(FBuffer.end(), bytes, bytes + count);
}

void TArchiveOutput::WriteInt32(int32_t value)
{
    unsigned char bytes[4];
    PutInt32(bytes, value);
    Write(bytes, sizeof bytes);
}

void TArchiveOutput::FlushBuffer()
{
    if (FBuffer.empty())
        return;
    const bool written = FTarget == TTarget::File ? WriteAll(FHandle, FBuffer.data(), FBuffer.size())
                                                  : FStream->Write(FBuffer.data(), FBuffer.size()) == FBuffer.size();
    // errno is kept at once, before the clear can change it; the buffer is emptied even on
    // failure, so nothing is written twice.
    const int reason = errno;
    FBuffer.clear();
    if (!written)
        throw EWriteError("Cannot write to \"" + FPath + "\". " + SysErrorMessage(reason));
}

std::string TArchiveOutput::Commit()
{
    if (FTarget == TTarget::Stream) {
        FlushBuffer();
        FTarget = TTarget::None;
        FStream = nullptr;
        return {};
    }
    if (FTarget != TTarget::File) {
        FTarget = TTarget::None;
        return {};
    }
    FlushBuffer();
    auto fail = [this](int reason) {
        Abandon();
        throw EWriteError("Cannot write to \"" + FPath + "\". " + SysErrorMessage(reason));
    };
    if (BackupFlush(FHandle) != 0)
        fail(errno);
    const int handle = FHandle;
    // The handle is given up before the close, so a failing close does not make Abandon close it
    // again, while the temporary file is still unlinked.
    FHandle = -1;
    if (BackupClose(handle) != 0)
        fail(errno);
    FTarget = TTarget::None;
    // Clearing the temporary name means a later Abandon cannot unlink the volume just committed.
    return std::exchange(FTempPath, {});
}

void TArchiveOutput::Abandon()
{
    // Only a file target leaves anything on disk; a stream is only let go here, never closed.
    if (FTarget == TTarget::File) {
        if (FHandle >= 0)
            ::close(FHandle);
        FHandle = -1;
        if (!FTempPath.empty())
            ::unlink(FTempPath.c_str());
        FTempPath.clear();
    }
    FTarget = TTarget::None;
    FStream = nullptr;
    FBuffer.clear();
}
