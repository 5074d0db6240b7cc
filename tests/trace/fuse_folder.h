// An empty folder on a FUSE file system, served over /dev/fuse by a thread
// of the test's own: enough for the kernel to mount it and answer statfs
// and look-ups, so that a test can put a log there. Mounting needs root
// (CAP_SYS_ADMIN); mounted() says whether it could be had.
#ifndef KIV_TEST_FUSE_FOLDER_H
#define KIV_TEST_FUSE_FOLDER_H

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

// Ties one open of /dev/fuse to a mount, then lets a single thread read the kernel's requests from
// that descriptor and write the answers back through reply(). The constructor opens, mounts and
// starts the thread in that order, and stops at the first step that fails, leaving mounted()
// false. The destructor undoes whatever was reached. The thread and the destructor share device_
// and stop_, so the descriptor must outlive the thread.
class FuseFolder {
public:
    explicit FuseFolder(const std::string &folder) : folder_(folder)
    {
        device_ = open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (device_ < 0)
            return;
        // rootmode is octal: 40000 is S_IFDIR, so the mount's root is a directory.
        const std::string options = "fd=" + std::to_string(device_) + ",rootmode=40000,user_id=0,group_id=0";
        if (mount("kivtest", folder.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            return;
        mounted_ = true;
        server_ = std::thread([this] { serve(); });
    }

    ~FuseFolder()
    {
        // The lazy detach succeeds even while something still uses the folder. The descriptor is
        // closed only after the join, because serve() polls and reads it until then.
        if (mounted_)
            umount2(folder_.c_str(), MNT_DETACH);
        stop_ = true;
        if (server_.joinable())
            server_.join();
        if (device_ >= 0)
            close(device_);
    }

    bool mounted() const { return mounted_; }

private:
    void reply(const fuse_in_header &in, int error, const void *data, size_t size)
    {
        fuse_out_header out{};
        // The length counts the header too: an error sends the 16 header bytes alone, whatever
        // size was passed. unique pairs the answer with its request.
        out.len = static_cast<uint32_t>(sizeof out + (error ? 0 : size));
        out.error = error;
        out.unique = in.unique;
        iovec parts[2] = {{&out, sizeof out}, {const_cast<void *>(data), error ? 0 : size}};
        // Header and payload go out in one writev because the kernel takes each write as one whole
        // reply.
        if (writev(device_, parts, data && !error ? 2 : 1) < 0)
            stop_ = true;
    }

    void serve()
    {
        std::vector<char> buffer((1 << 20) + 4096);
        while (!stop_) {
            pollfd ready{device_, POLLIN, 0};
            // The 50 ms timeout bounds how long a set stop_ goes unnoticed when no request
            // arrives.
            if (poll(&ready, 1, 50) <= 0)
                continue;
            const ssize_t n = read(device_, buffer.data(), buffer.size());
            if (n < static_cast<ssize_t>(sizeof(fuse_in_header))) {
                if (n < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                return;  // unmounted
            }
            const fuse_in_header in = *reinterpret_cast<const fuse_in_header *>(buffer.data());
            switch (in.opcode) {
            case FUSE_INIT: {
                const fuse_init_in &asked = *reinterpret_cast<const fuse_init_in *>(buffer.data() + sizeof in);
                fuse_init_out out{};
                out.major = FUSE_KERNEL_VERSION;
                // The lower minor version wins: asked 31 with headers at 38 gives 31.
                out.minor = asked.minor < FUSE_KERNEL_MINOR_VERSION ? asked.minor : FUSE_KERNEL_MINOR_VERSION;
                out.max_readahead = 65536;
                out.max_background = 1;
                out.congestion_threshold = 1;
                out.max_write = 65536;
                out.time_gran = 1;
                reply(in, 0, &out, sizeof out);
                break;
            }
            case FUSE_GETATTR: {
                fuse_attr_out out{};
                out.attr.ino = 1;
                out.attr.mode = S_IFDIR | 0755;
                out.attr.nlink = 2;
                reply(in, 0, &out, sizeof out);
                break;
            }
            case FUSE_STATFS: {
                fuse_statfs_out out{};
                out.st.bsize = out.st.frsize = 4096;
                out.st.namelen = 255;
                reply(in, 0, &out, sizeof out);
                break;
            }
            case FUSE_FORGET:
            case FUSE_BATCH_FORGET:
                break;  // no answer
            case FUSE_LOOKUP:
                reply(in, -ENOENT, nullptr, 0);
                break;
            // Answered rather than dropped, since a request without a reply keeps its caller
            // waiting.
            default:
                reply(in, -ENOSYS, nullptr, 0);
            }
        }
    }

    std::string folder_;
    int device_ = -1;
    bool mounted_ = false;
    std::atomic<bool> stop_{false};
    std::thread server_;
};

#endif
