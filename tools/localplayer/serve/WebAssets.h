// The page's files, embedded at build time: path ("/app.js") to contents.
#ifndef LOCALPLAYER_CLI_WEB_ASSETS_H
#define LOCALPLAYER_CLI_WEB_ASSETS_H

#include <map>
#include <string>
#include <string_view>

namespace lpcli {

const std::map<std::string, std::string_view>& WebAssets();

}  // namespace lpcli

#endif
