// The page's files, embedded at build time: path ("/app.js") to contents.
#ifndef TOOLS_LOCALPLAYER_SERVE_WEB_ASSETS_H
#define TOOLS_LOCALPLAYER_SERVE_WEB_ASSETS_H

#include <map>
#include <string>
#include <string_view>

namespace localplayer {

const std::map<std::string, std::string_view>& WebAssets();

}  // namespace localplayer

#endif
