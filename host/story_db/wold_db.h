// The story-database commands of the native host (module wold_db): public entry point.
//
// Include as "story_db/wold_db.h" with host/ as the include root (the story_db target exports it).
#pragma once

#include "story_db/command_result.h"    // CommandResult
#include "story_db/commands.h"          // wold_db_open, wold_db_close, wold_db_query, wold_db_execute
#include "story_db/dispatch.h"          // run_story_db_command
#include "story_db/state.h"             // WoldDbState, conn_for
#include "story_db/value_conversion.h"  // SqlValue, json_to_sql, bind_params, row_to_json
