// Standard base64 with "=" padding, as every stored and wrapped byte string is written, and as a guest story's whole
// database is kept in browser storage.

/** Current Chromium and WebKit convert natively; a long chapter opens thousands of envelopes, each decoded here. */
const native = Uint8Array as unknown as {
  fromBase64?: (text: string) => Uint8Array<ArrayBuffer>
  prototype: { toBase64?: (this: Uint8Array) => string }
}

// String.fromCharCode takes its bytes as call arguments; slices keep that under the engines' argument limits.
const SLICE_BYTES = 32_768

export function bytesToBase64(bytes: Uint8Array): string {
  if (native.prototype.toBase64) return native.prototype.toBase64.call(bytes)
  let binary = ''
  for (let start = 0; start < bytes.length; start += SLICE_BYTES) {
    // `apply` takes the typed array as it is; spreading it would walk an iterator byte by byte.
    binary += String.fromCharCode.apply(null, bytes.subarray(start, start + SLICE_BYTES) as unknown as number[])
  }
  return btoa(binary)
}

/** Throws the platform's error for text that is not base64. */
export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  if (native.fromBase64) return native.fromBase64(text)
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return bytes
}
