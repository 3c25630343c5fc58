// The story file's CREATE TABLE statements, from the one schema text the host's tests also read.

import schemaText from './schema.sql?raw'

export const WOLD_FORMAT = 'inkwold-sqlite'
export const WOLD_FORMAT_VERSION = 1

/** The statements one by one: the drivers run only the first statement of a text. */
export const SCHEMA_STATEMENTS: readonly string[] = schemaText
  .split('\n')
  .filter((line) => !line.trimStart().startsWith('--'))
  .join('\n')
  .split(';')
  .map((statement) => statement.trim())
  .filter((statement) => statement !== '')
