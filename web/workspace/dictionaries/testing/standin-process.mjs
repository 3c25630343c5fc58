// The web service stand-in in a process of its own, for tests whose DOM environment cannot load it: prints its
// address, and stops when its standard input closes.
import { startStandin } from '../../../standin/server.mjs'

const standin = await startStandin()
process.stdout.write(`${standin.url}\n`)
process.stdin.resume()
process.stdin.on('end', async () => {
  await standin.close()
  process.exit(0)
})
