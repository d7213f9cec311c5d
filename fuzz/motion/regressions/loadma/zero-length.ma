MotionAnimationASCII
// c
	Version: 100
// a
// b
	Length: 0
// d
Track{
	"A"
	Keys: 2
	0 0 0 0 0 0 0 1 1 1 1
	10 1 0 0 0 0 0 1 1 1 1
}
