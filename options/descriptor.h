#pragma once

#include <cerrno>
#include <unistd.h>

// An open file descriptor that is closed when it goes out of scope; closeChecked() closes it
// and reports the errno of a failed close (the last chance a file system has to refuse data).
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

    int closeChecked()
    {
        const int fd = m_fd;
        m_fd = -1;
        // On Linux the descriptor is gone even when close is interrupted.
        if (::close(fd) != 0 && errno != EINTR)
            return errno;
        return 0;
    }

private:
    int m_fd = -1;
};
