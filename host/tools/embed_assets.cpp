// embed_assets <site folder> <output folder>: packs the front end's build output for embedding in the host.
#include <cstdio>

#include "asset_pack.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: embed_assets <site folder> <output folder>\n");
    return 2;
  }
  auto site = asset_pack::pack_site(argv[1]);
  if (!site) {
    std::fprintf(stderr, "embed_assets: %s\n", site.error().c_str());
    return 1;
  }
  if (auto written = asset_pack::write_embedding(site.value(), argv[2]); !written) {
    std::fprintf(stderr, "embed_assets: %s\n", written.error().c_str());
    return 1;
  }
  std::printf("embed_assets: %zu files from %s\n", site.value().files.size(), argv[1]);
  return 0;
}
