// The embedded front end. Each executable links the table of the site it carries (see embed_site in
// host/tools): the real front end, or a test fixture site.
#pragma once

#include "shell/context.h"

const shell::AssetTable& embedded_assets();
