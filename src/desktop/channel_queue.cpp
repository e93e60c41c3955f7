#include "desktop/channel_queue.hpp"

namespace lyrnox::desktop {

ChannelQueue::ChannelQueue(std::function<void(std::function<void()>)> schedule,
                           std::function<void(std::string script)> deliver)
    : schedule_(std::move(schedule)), deliver_(std::move(deliver)) {}

void ChannelQueue::send(std::uint32_t channel_id, std::string json_message) {
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        queue_.emplace_back(channel_id, std::move(json_message));
        first = !scheduled_;
        scheduled_ = true;
    }
    if (first)
        schedule_([this] { flush(); });
}

void ChannelQueue::flush() {
    std::vector<std::pair<std::uint32_t, std::string>> batch;
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        batch.swap(queue_);
        scheduled_ = false;
    }
    if (!batch.empty())
        deliver_(batch_script(batch));
}

void ChannelQueue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
}

std::string ChannelQueue::batch_script(
    const std::vector<std::pair<std::uint32_t, std::string>>& batch) {
    std::size_t length = 64;
    for (const auto& [id, message] : batch)
        length += message.size() + 16;
    std::string script;
    script.reserve(length);
    script += "window.__lyrnoxIpc&&window.__lyrnoxIpc.channel([";
    bool first = true;
    for (const auto& [id, message] : batch) {
        if (!first)
            script += ',';
        first = false;
        script += '[';
        script += std::to_string(id);
        script += ',';
        // The message is JSON text, which is a script expression as it stands.
        script += message.empty() ? std::string("null") : message;
        script += ']';
    }
    script += "])";
    return script;
}

}  // namespace lyrnox::desktop
