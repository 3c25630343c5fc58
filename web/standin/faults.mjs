// Fault switches: per route (the client's operation name, or "*" for all), answer a chosen status or drop the
// connection, for a number of requests or until cleared.

export function createFaults() {
  const switches = new Map()
  return {
    /**
     * `fault`: {status, body?} answers that status (with the given JSON body, or the usual error body; an
     * empty text sends no body); {drop: true} closes the connection without an answer; {delay: ms} answers as
     * usual, that much later (a slow network). `after` lets that many requests through first; `times` limits it.
     */
    set(route, fault) {
      const valid = fault && (fault.drop === true || Number.isInteger(fault.status) || (Number.isInteger(fault.delay) && fault.delay > 0))
      if (!valid) throw new Error('A fault needs a status, drop: true or a delay')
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
      if (fault.after > 0) {
        fault.after -= 1
        return null
      }
      fault.remaining -= 1
      if (fault.remaining <= 0) switches.delete(switches.has(route) ? route : '*')
      return fault
    },
  }
}
