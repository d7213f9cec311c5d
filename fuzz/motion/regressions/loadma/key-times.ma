MotionAnimationASCII
// c
	Version: 100
// a
// b
	Length: 100
// d
Track{
	"A"
	Keys: 3
	5 0 0 0 0 0 0 1 1 1 1
	5 1 0 0 0 0 0 1 1 1 1
	nan 1 0 0 0 0 0 1 1 1 1
}
Track{
	"B"
	Keys: 0
}
Track{
	"C"
	Keys: 2000000000
