// The live decoder instances by handle. Handles are never reused; once they
// run out, creation fails. A call holds its instance by a counted reference,
// so releasing an instance while another thread's frame waits is safe: the
// instance goes when that call returns.
#ifndef LOCALPLAYER_DECODER_INSTANCE_TABLE_H
#define LOCALPLAYER_DECODER_INSTANCE_TABLE_H

#include "DecoderInstance.h"

#include <map>
#include <memory>
#include <mutex>

class InstanceTable {
public:
    static InstanceTable& Global();

    // The new handle, 0 when none is left.
    int Create(int encoderType, int videoFormat);
    bool Release(int handle);
    // Null for a handle that is not live.
    std::shared_ptr<DecoderInstance> Find(int handle);

private:
    std::mutex m_mutex;
    std::map<int, std::shared_ptr<DecoderInstance>> m_instances;
    int m_lastHandle = 0;
};

#endif
