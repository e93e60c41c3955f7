// The text of a rejected command or a thrown error, as the interface shows it.
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error
  if (error instanceof Error) return error.message
  return String(error)
}
