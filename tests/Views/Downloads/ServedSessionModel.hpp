#pragma once

#include "Base/Sha256.hpp"
#include "Model/SessionFixture.hpp"
#include "ServerDouble/StreamRoute.hpp"

#include <fstream>
#include <map>
#include <memory>

namespace lyrelle {

// The server double's account (tracks t0 to t6) with the files of t0, t1 and t2 served for real, so
// that pages whose controls reach the download manager drive real transfers.
class ServedSessionModel : public test::SessionFixture {
protected:
    static constexpr std::size_t fileSize = 300'000;

    ServedSessionModel() {
        std::string bytes(fileSize, '\0');
        for (std::size_t at = 0; at < fileSize; ++at) {
            bytes[at] = char((at * 2654435761u) >> 13);
        }
        std::ofstream(folder / "served", std::ios::binary).write(bytes.data(), std::streamsize(fileSize));
        for (const std::string id : {"t0", "t1", "t2"}) {
            routes.setFile(id, sha256(folder / "served"), fileSize);
            streams[id] = std::make_unique<test::StreamRoute>(server, "/api/v1/stream/", id, bytes,
                                                              "\"asset-" + id + "\"");
        }
    }

    AppModel& viewedModel() {
        openSynced();
        return *model;
    }

    std::map<std::string, std::unique_ptr<test::StreamRoute>> streams;
};

} // namespace lyrelle
