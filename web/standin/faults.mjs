// Fault switches: per route (the client's operation name, or "*" for all), answer a chosen status or drop the
// connection, for a number of requests or until cleared.

export function createFaults() {
  const switches = new Map()
  return {
    /**
     * `fault`: {status, body?} answers that status (with the given JSON body, or the usual error body; an
     * empty text sends no body); {drop: true} closes the connection without an answer. `times` limits it.
     */
    set(route, fault) {
      if (!fault || (fault.drop !== true && !Number.isInteger(fault.status))) throw new Error('A fault needs a status or drop: true')
      switches.set(route, { ...fault, remaining: fault.times ?? Infinity })
    },
    clear(route) {
      if (route === undefined) switches.clear()
      else switches.delete(route)
    },
    /** The fault for this request, counting it down. */
    take(route) {
      const fault = switches.get(route) ?? switches.get('*')
      if (!fault) return null
      fault.remaining -= 1
      if (fault.remaining <= 0) switches.delete(switches.has(route) ? route : '*')
      return fault
    },
  }
}
